# CPython cannot compile a chain this long: the reads run in a loop.
def main():
    nested = 7
    for i in range(2000):
        nested = [nested]
    total = 0
    for round in range(10):
        value = nested
        for step in range(2000):
            value = value[0]
        total = total + value
    print(total)


main()
