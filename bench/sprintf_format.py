def main():
    length = 0
    for i in range(150000):
        line = "%05d|%-8s|%8.3f|%x|%s" % (i, "name", i / 7.0, i, "end")
        length = length + len(line)
    print(length)


main()
