main(){
    title = "Nerl on Linux";
    values = [3, 2, 4, 8];
    message = values[0] <= 4 ? "light tile" : "dark tile";
    print(title);
    print(message);
    print("count:", values.size());
}
