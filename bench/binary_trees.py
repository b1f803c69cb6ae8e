class Node:
    def __init__(self, left, right):
        self.left = left
        self.right = right

    def check(self):
        if self.left:
            l = self.left
            r = self.right
            return 1 + l.check() + r.check()
        return 1


def make(depth):
    if depth == 0:
        return Node(0, 0)
    return Node(make(depth - 1), make(depth - 1))


def main():
    total = 0
    for _ in range(20):
        tree = make(12)
        total = total + tree.check()
    print(total)


main()
