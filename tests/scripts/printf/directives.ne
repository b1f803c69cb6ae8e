// printf and sprintf directives with widths, precisions and flags, for every
// conversion letter, with negative and large numbers, UTF-8 and empty texts.
main(){
    big = 9223372036854775807;
    small = -9223372036854775807 - 1;
    print(sprintf("[%d][%5d][%-5d][%05d][%-05d][%1d]", -42, -42, -42, -42, -42, -42));
    print(sprintf("[%d][%d][%22d][%-22d|][%025d]", big, small, small, small, small));
    print(sprintf("[%+d][% d][%+05d][%.3d][%8.3d][%-+6d]", 7, 7, -7, 7, -7, 7));
    print(sprintf("[%x][%X][%o][%8x][%-8X][%08o][%x]", -1, -255, -8, 3054, 3054, 511, big));
    print(sprintf("[%#x][%#o][%.4x][%010.4X][%x][%o]", 255, 8, 10, 10, 0, 0));
    print(sprintf("[%--5d][%0-5d|][%-0-5x|][% +d][%+ d][%#08x][%-#8o|][% 05d][%+.2f][%#.0f][%05s][%0s][%00d]",
                  1, 2, 255, 3, 4, 255, 8, 5, 1.5, 2.0, "ab", "c", 7));
    lead = "é".substr(0, 1);
    follow = "é".substr(1, 1);
    print(sprintf("[%d][%x][%o][%c][%5c][%-3c|][%05x][%-4d|]", lead, follow, "z", lead, "q", 66, lead, follow));
    print(sprintf("[%f][%.0f][%.1f][%10.4f][%-10.2f|][%010.3f]", -2.5, 0.5, -0.05, 3.14159265, -1.005, -3.5));
    print(sprintf("[%f][%.2f][%e][%g]", 1000000000000000000000.0, -123456789.125, 1.5, 1.5));
    inf = 1.0 / 0.0;
    negativeZero = 0.0 * (0.0 - 1.0);
    print(sprintf("[%f][%5.1f][%-7f|][%f][%.1f]", inf, 0.0 - inf, inf, negativeZero, 0.0 - 0.04));
    print(sprintf("[%s][%6s][%-6s|][%.2s][%6.3s][%s]", "", "héllo", "é", "héllo", "日本語", "日本語"));
    print(sprintf("[%s|%s]", "", ""), sprintf("%s", "").size());
    print(sprintf("%d%s%x%s%o", 1, "-", 255, "-", 8), sprintf("x%dy%dz", 1, 2));
    print(sprintf("[%5%d][%-%d][%%%d][%%%%]", 3, 4, 5, 6));
    print(sprintf("[%i%d][%n%d][%*d][%ld][%lld][%hhd][%zu%d]", 1, 2, 3, 4, 5, 6, 7));
    print(sprintf("[%.99999d]", 1).size(), sprintf("[%99999s]", "a").size());
    print(sprintf("end%"), sprintf("%%"), sprintf("%d", 1, 2, 3));
    printf("%05d|%-8s|%8.3f|%x|%s\n", 12, "name", 12 / 7.0, 12, "end");
    printf("%s\n", "printed as it stands: %d %s");
    printf("plain line\n");
    printf("%d %s %5.2f\n", -3, "row", -1.5);
}
