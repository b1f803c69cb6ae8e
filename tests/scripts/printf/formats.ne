// printf and sprintf conversions.
main(){
    printf("%d items\n", 5);
    printf("[%5.2f]\n", 3.14159);
    printf("%-4s|\n", "ab");
    printf("%x %X %o %x\n", 255, 255, 8, 4294967551);
    printf("%c%c %d\n", 65, "B", "A");
    printf("a%%b%d\n", 5);
    printf("100% done\n", 5);
    printf("50%\n");
    print(sprintf("%s|%d", "%d", 7));
    print(sprintf(5));
    print(sprintf("%05d", 42), sprintf("%.3s", "abcdef"));
}
