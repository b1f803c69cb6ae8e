def main():
    text = ""
    for i in range(80000):
        text = text + "ab"
    print(len(text))


main()
