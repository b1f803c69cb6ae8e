# Sets: inserts, finds, the three algebra operations and ordered walks.
def main():
    a = set()
    b = set()
    seed = 7
    for i in range(100000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        a.add(seed % 200000)
        b.add("k" + str(seed % 150000))
        b.add(seed % 100000)
    found = 0
    for i in range(100000):
        if i in a:
            found = found + 1
    u = a | b
    n = a & b
    d = a - b
    walked = 0
    last = 0
    for element in sorted(n):
        last = element
        walked = walked + 1
    print(found, len(a), len(b), len(u), len(n), len(d), walked, last)


main()
