def main():
    values = []
    for i in range(250000):
        values.append(i)
    print(len(values))


main()
