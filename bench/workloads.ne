// Work shared by the growth and memory cases; each case file gives the size.

func build_text(pieces){
    text = "";
    for(i = 0; i < pieces; i = i + 1){
        text = text + "ab";
    }
    print(text.size());
}

func append_ints(count){
    values = [];
    for(i = 0; i < count; i = i + 1){
        values.append(i);
    }
    print(values.size());
}

func insert_keys(count, prefix){
    table = {};
    for(i = 0; i < count; i = i + 1){
        table[prefix + i] = i;
    }
    print(table.size());
}
