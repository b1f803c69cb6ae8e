text = ""
for i in range(25000):
    text = text + "x" + str(i % 10)
print(len(text), text[0:10])
