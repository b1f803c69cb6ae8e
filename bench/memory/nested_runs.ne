// Serves NESTED_RUNS pages through run_tag; each page defines a class and
// makes an instance of it. Memory must not grow with the number of pages.
main() {
  count = _int(_fun("getenv", "NESTED_RUNS"));
  data = {"title": "page"};
  i = 0;
  size = 0;
  while (i < count) {
    page = _fun("run_tag", "<?define class Page(t){ self.t = t; } ?><h1><?nerl p = Page(args[\"title\"]); response.write(p.t); ?></h1>", "", data);
    size = size + _len(page);
    i = i + 1;
  }
  print(count, size);
}
