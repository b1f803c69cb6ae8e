// A function of a nested run is a plain function value: a thread keeps
// calling it after main has returned, and the run waits for that thread.
func worker(f, times) {
  total = 0;
  i = 0;
  while (i < times) {
    total = total + f(i);
    i = i + 1;
  }
  print("total", total);
}
main() {
  g = _fun("run", "func g(x) { return x * 2; }\nmain() { return g; }\n", "");
  print(_createthread(worker, g, 2000));
  print("main returns");
}
