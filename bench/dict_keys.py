table = {}
for i in range(350000):
    table["key" + str(i)] = i
total = 0
for i in range(350000):
    total = total + table["key" + str(i)]
print(total, len(table))
