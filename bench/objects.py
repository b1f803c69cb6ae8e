class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def sum(self):
        return self.x + self.y


class Factory:
    def __init__(self):
        self.made = 0

    def make(self, i):
        self.made = self.made + 1
        return Point(i, i % 10)


def main():
    factory = Factory()
    total = 0
    for i in range(300000):
        p = factory.make(i)
        p.x = p.x + p.y
        total = (total + p.sum()) % 1000003
    print(total, factory.made)


main()
