def main():
    grid = []
    for r in range(100):
        row = []
        for c in range(100):
            row.append(r + c)
        grid.append(row)
    rows = {"a": [0, 0, 0, 0], "b": [0, 0, 0, 0]}
    for _ in range(30):
        for r in range(1, 100):
            for c in range(100):
                grid[r][c] = (grid[r - 1][c] + grid[r][c]) % 1000
            rows["a"][r % 4] = rows["a"][r % 4] + grid[r][r]
    total = 0
    for r in range(100):
        total = total + grid[r][99 - r]
    print(total, rows["a"][0] + rows["a"][1] + rows["a"][2] + rows["a"][3])


main()
