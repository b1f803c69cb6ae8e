import sys


def main():
    write = sys.stdout.write
    for i in range(210000):
        write("%d %s %5.2f\n" % (i, "row", i * 0.5))


main()
