# A dict as a priority queue, its keys kept in order with bisect: the
# smallest key taken, a new key inserted out of order, over and over.
import bisect


def main():
    values = {}
    keys = []
    seed = 1
    for i in range(40000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        if seed not in values:
            bisect.insort(keys, seed)
        values[seed] = i
    total = 0
    for i in range(40000):
        key = keys.pop(0)
        total = (total + values.pop(key)) % 1000000007
        seed = (seed * 1103515245 + 12345) % 2147483648
        if seed not in values:
            bisect.insort(keys, seed)
        values[seed] = i
    print(total, len(values))


main()
