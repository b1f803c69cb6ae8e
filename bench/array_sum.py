values = []
i = 0
while i < 500000:
    values.append(i)
    i += 1
total = 0
i = 0
while i < len(values):
    total = total + values[i]
    i += 1
print(total)
