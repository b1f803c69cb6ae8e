def less(a, b):
    return a < b


def merge_sort(values, before):
    if len(values) <= 1:
        return values
    middle = len(values) // 2
    left = []
    right = []
    for i in range(len(values)):
        if i < middle:
            left.append(values[i])
        else:
            right.append(values[i])
    left = merge_sort(left, before)
    right = merge_sort(right, before)
    out = []
    i = 0
    j = 0
    while i < len(left) and j < len(right):
        if before(right[j], left[i]):
            out.append(right[j])
            j = j + 1
        else:
            out.append(left[i])
            i = i + 1
    while i < len(left):
        out.append(left[i])
        i = i + 1
    while j < len(right):
        out.append(right[j])
        j = j + 1
    return out


def main():
    values = []
    seed = 7
    for i in range(20000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        values.append(seed % 100000)
    ordered = merge_sort(values, less)
    check = 0
    for i in range(len(ordered)):
        check = (check + ordered[i] * (i % 97)) % 1000003
    print(ordered[0], ordered[len(ordered) - 1], check)


main()
