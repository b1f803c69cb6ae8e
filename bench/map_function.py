def square(x):
    return x * x


def plus_one(x):
    return x + 1


def map_values(f, values):
    out = []
    i = 0
    while i < len(values):
        out.append(f(values[i]))
        i = i + 1
    return out


def total(values):
    s = 0
    i = 0
    while i < len(values):
        s = s + values[i]
        i = i + 1
    return s


def main():
    values = []
    for i in range(1000):
        values.append(i)
    s = 0
    for _ in range(150):
        s = (s + total(map_values(plus_one, map_values(square, values)))) % 1000003
    print(s)


main()
