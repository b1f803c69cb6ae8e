// A JSON document of 2,000 records imported three times: json_parse writes
// its statements, run rebuilds the records from them, and they are summed.
main(){
    doc = "[";
    for(k = 0; k < 2000; k = k + 1){
        if(k > 0) doc = doc + ",";
        active = "false";
        if(k % 2 == 0) active = "true";
        doc = doc + "{\"id\": " + k + ", \"name\": \"user " + k + "\", \"score\": " + (k % 100) +
              ", \"active\": " + active + ", \"tags\": [\"a\", \"b\", \"c\"]}";
    }
    doc = doc + "]";
    total = 0;
    for(round = 0; round < 3; round = round + 1){
        records = _fun("run", "main(){" + _fun("json_parse", doc) + "\nreturn root;}", "");
        for(i = 0; i < records.size(); i = i + 1){
            record = records[i];
            total = total + record["id"] + record["score"] + record["tags"].size() + _len(record["name"]);
            if(record["active"]) total = total + 1;
        }
    }
    print(total);
}
