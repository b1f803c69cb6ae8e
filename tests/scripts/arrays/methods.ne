// Array methods change the shared storage in place.
main(){
    a = [1, 2, 3];
    b = a;
    a.append(4);
    print(b, b.size());
    print(a.erase(1), a, a.erase(0, 2), a, a.erase(5));
    c = [1, 2, 3];
    print(c.erase(0, 3), c.insert(3, 9), c.insert(0, 9), c);
    e = [];
    e.resize(2, 0);
    f = [1, 2, 3];
    f.resize(1);
    print(e, f);
    g = [];
    g.append();
    print(g, g.size());
    grid = [];
    grid.create2d(2, 3, 0);
    grid[0][1] = 5;
    print(grid);
    cube = [];
    cube.create3d(2, 1, 2, "x");
    print(cube);
    mixed = [3, "b", 1.5, "a", 2];
    print(mixed.sort(), mixed);
    x = [1];
    y = x;
    z = ["z"];
    x.swap(z);
    print(x, y, z);
    ptr = x._getptr();
    other = [];
    back = other._restore(ptr);
    back.append(2);
    print(x, _type(ptr));
    a.clear();
    print(a, b.size());
}
