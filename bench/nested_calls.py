def inner(a, b, c):
    x = a + b
    y = b + c
    z = x * y
    w = z - a
    v = w % 97
    u = v + c
    return u


def outer(a, b, c):
    p = inner(a, b, c)
    q = inner(b, c, a)
    r = p + q
    s = r % 1000
    t = s + 1
    k = t * 2
    return k


def main():
    total = 0
    for i in range(300000):
        total = total + outer(i, i % 13, 7)
    print(total)


main()
