def main():
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    lines = []
    for i in range(3000):
        line = ""
        for j in range(10):
            if j > 0:
                line = line + " "
            line = line + words[(i * 7 + j * 3) % 8] + str(i % 13)
        lines.append(line)
    counts = {}
    joined = ""
    for line in lines:
        parts = line.split(" ")
        for word in parts:
            if word in counts:
                counts[word] = counts[word] + 1
            else:
                counts[word] = 1
            joined = joined + word + ","
    print(len(counts), counts["alpha0"], counts["theta12"], len(joined))


main()
