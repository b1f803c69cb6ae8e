// Line ends as the file holds them: a carriage return alone is no line end,// so this comment runs on to the line feed. print("hidden");
main() {
    print("crlf");
    print("lone"); // the rest of this line is comment    print("hidden too");
}
