class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def sum(self):
        return self.x + self.y

    def scaled(self, k):
        return Point(self.x * k, self.y * k)


points = []
for i in range(200000):
    points.append(Point(i, i + 1))
print(len(points), points[199999].sum())
