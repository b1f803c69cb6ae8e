def main():
    values = []
    for i in range(1000000):
        values.append(i)
    print(len(values))


main()
