import json


def main():
    parts = []
    for k in range(2000):
        active = "true" if k % 2 == 0 else "false"
        parts.append('{"id": ' + str(k) + ', "name": "user ' + str(k) + '", "score": ' + str(k % 100) +
                     ', "active": ' + active + ', "tags": ["a", "b", "c"]}')
    doc = "[" + ",".join(parts) + "]"
    total = 0
    for _ in range(3):
        records = json.loads(doc)
        for record in records:
            total = total + record["id"] + record["score"] + len(record["tags"]) + len(record["name"])
            if record["active"]:
                total = total + 1
    print(total)


main()
