// A page that includes itself without end ends the run with a report.
main(){
    print("before");
    page = "<?nerl response.write(_fun(\"run_tag\", args[\"page\"], \"\", args)); ?>";
    print(_fun("run_tag", page, "", {"page": page}));
    print("not reached");
}
