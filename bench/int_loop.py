total = 0
for i in range(2500000):
    total = (total + i * 7 % 13) % 1000003
print(total)
