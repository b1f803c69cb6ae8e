def main():
    values = []
    for i in range(900000):
        values.append(i)
    total = 0
    i = 0
    while i < len(values):
        total = total + values[i]
        i = i + 1
    print(total)


main()
