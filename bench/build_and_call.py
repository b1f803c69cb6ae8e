class Tally:
    def __init__(self, start):
        self.total = start
        self.calls = 0

    def add(self, n):
        self.total = self.total + n
        self.calls = self.calls + 1
        return self.total


def main():
    tally = Tally(0)
    text = ""
    for i in range(2000000):
        tally.add(i % 7)
        if i % 100 == 0:
            text = text + "ab"
    print(tally.total, tally.calls, len(text))


main()
