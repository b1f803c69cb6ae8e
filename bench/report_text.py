def main():
    text = ""
    for i in range(25000):
        text = text + "%6d %-8s %8.2f\n" % (i, "row" + str(i % 7), i * 0.5)
    print(len(text), text[len(text) - 27:len(text) - 1])


main()
