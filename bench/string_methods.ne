main(){
    found = 0;
    length = 0;
    for(i = 0; i < 150000; i = i + 1){
        record = " name" + i + ",city" + i % 50 + ",Value" + i % 7 + " ";
        fields = record.trim().split(",");
        name = fields[0].upper();
        if(fields[1].find("city1") == 0)
            found = found + 1;
        tail = fields[2].lower().substr(0, 5);
        length = length + name.size() + tail.size() + record.rfind("e");
    }
    print(found, length);
}
