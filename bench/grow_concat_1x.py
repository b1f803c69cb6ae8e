def main():
    text = ""
    for i in range(20000):
        text = text + "ab"
    print(len(text))


main()
