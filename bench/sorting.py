def main():
    seed = 12345
    numbers = []
    for i in range(300000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        numbers.append(seed % 1000000)
    words = []
    for i in range(100000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        words.append("w" + str(seed % 100000))
    numbers.sort()
    words.sort()
    print(numbers[0], numbers[150000], numbers[299999], words[0], words[50000], words[99999])


main()
