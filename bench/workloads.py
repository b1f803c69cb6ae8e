"""Work shared by the growth and memory cases; each case file gives the size."""


def build_text(pieces):
    text = ""
    for i in range(pieces):
        text = text + "ab"
    print(len(text))


def append_ints(count):
    values = []
    for i in range(count):
        values.append(i)
    print(len(values))


def insert_keys(count, prefix):
    table = {}
    for i in range(count):
        table[prefix + str(i)] = i
    print(len(table))


def index_reads(depth):
    # CPython cannot compile a chain this long: the reads run in a loop.
    nested = 7
    for i in range(depth):
        nested = [nested]
    total = 0
    for round in range(100):
        value = nested
        for step in range(depth):
            value = value[0]
        total = total + value
    print(total)
