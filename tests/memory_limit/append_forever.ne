main(){ a = []; s = "0123456789abcdef"; i = 0; while (1) { a.append(s + i); i++; } }
