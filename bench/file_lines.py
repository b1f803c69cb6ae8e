import os


def main():
    path = "file_lines.tmp"
    with open(path, "wb") as out:
        for i in range(100000):
            out.write((str(i) + "," + str(i % 97) + ",item" + str(i) + "\n").encode())
    with open(path, "rb") as source:
        text = source.read().decode()
    os.remove(path)
    size = len(text)
    lines = text.split("\n")
    total = 0
    count = 0
    for line in lines:
        fields = line.split(",")
        if len(fields) == 3:
            total = total + int(fields[1])
            count = count + 1
    print(count, total, size)


main()
