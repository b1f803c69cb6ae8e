import re


def main():
    matched = 0
    hosts = 0
    numbers = 0
    length = 0
    for i in range(12000):
        line = "host" + str(i % 97) + " GET /page/" + str(i) + " status " + str(200 + i % 3) + " took " + str(i % 1000) + "ms"
        groups = re.fullmatch("host([0-9]+) GET (/[a-z]+/[0-9]+) status ([0-9]+) took ([0-9]+)ms", line)
        if groups is not None and groups.group(3) == "201":
            matched = matched + 1
        found = re.search("host[0-9]+", line)
        if found is not None:
            hosts = hosts + len(found.group(0))
        numbers = numbers + len(re.findall("[0-9]+", line))
        length = length + len(re.sub("([0-9]+)ms", r"\1 ms", line))
    print(matched, hosts, numbers, length)


main()
