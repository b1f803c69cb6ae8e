def main():
    found = 0
    length = 0
    for i in range(150000):
        record = " name" + str(i) + ",city" + str(i % 50) + ",Value" + str(i % 7) + " "
        fields = record.strip().split(",")
        name = fields[0].upper()
        if fields[1].find("city1") == 0:
            found = found + 1
        tail = fields[2].lower()[0:5]
        length = length + len(name) + len(tail) + record.rfind("e")
    print(found, length)


main()
