class Counter:
    def __init__(self, start):
        self.value = start

    def add(self, n):
        self.value = self.value + n
        return self.value


counter = Counter(0)
for i in range(900000):
    counter.add(i % 3)
print(counter.value)
