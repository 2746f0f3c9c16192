# Seeds for the client fuzz targets, made at test time. A reply seed is one byte picking the status (0: 200) and the
# body; a file seed is the file. Archives are written with Python's zipfile.
import io, json, os, shutil, sys, zipfile

folder, kind = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)


def reply(body, status=0):
    return bytes([status]) + (body if isinstance(body, bytes) else json.dumps(body).encode())


def zipped(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, content in entries:
            archive.writestr(name, content, compress_type=zipfile.ZIP_DEFLATED if len(content) > 8 else zipfile.ZIP_STORED)
    return out.getvalue()


seeds = {
    "appinfo": {
        "supported": reply({"appInfo": {"defaultChannel": "stable", "clientVersions": ["0.1.0", "0.2.0"]}}),
        "retired": reply({"appInfo": {"clientVersions": ["9.9"]}}),
        "error": reply(b"<html>gone</html>", 10),
    },
    "channels": {
        "two": reply({"success": True, "results": [{"name": "stable", "time": 1700000000},
                                                   {"name": "beta", "time": "1700000500"}]}),
        "refused": reply({"success": False, "error": "bad token"}),
    },
    "signin": {
        "token": reply({"access_token": "abc", "token_type": "bearer", "expires_in": 3600}),
        "profile": reply({"id": 7, "name": "demo", "primaryGroup": {"id": 3, "name": "Members"}, "success": True}),
        "refused": reply({"errorMessage": "INVALID_CREDENTIALS", "errorCode": "3S401/1"}, 8),
    },
    "community": {
        "list": reply({"page": 1, "perPage": 25, "totalResults": 1, "results": [{"id": 5, "title": "Mod",
                                                                                  "files": [{"url": "x"}]}]}),
        "token": reply({"access_token": "abc"}),
    },
    "session": {
        "started": reply({"success": True}),
        "taken": reply({"success": False, "message": "session taken"}),
    },
    "service": {
        "success": reply({"success": True, "results": []}),
        "text": reply(b"not json at all"),
    },
    "versioncheck": {
        "supported": reply({"appInfo": {"defaultChannel": "beta", "clientVersions": ["0.1.0"]}}),
    },
    "download": {
        "archive": reply(zipped([("mod.json", '{"mod": {}}'), ("maps/start.bsp", "map")])),
        "missing": reply(b"", 9),
    },
    "settings": {
        "settings.json": json.dumps({"siteAddress": "http://127.0.0.1:1", "oauthClientId": "0" * 32,
                                     "editorInstallPath": "/opt/vornek", "lastUpdateTime": 5,
                                     "authenticationToken": "t", "id": 3, "group": None, "login": "demo"}).encode(),
        "damaged.json": b'{"siteAddress": ',
    },
    "uninstall": {
        "record.json": json.dumps({"files": ["bin/vornek-editor", "it's here.txt", "../etc/passwd", "/abs/x",
                                             "a\nb", "lib/libvornek.so"]}).encode(),
        "empty.json": b'{"files": []}',
    },
    "menu": {
        "menu.json": json.dumps({"menu": {"name": "File", "kids": [{"name": "Open", "hotkey": 79, "mods": 1},
                                                                   {"name": "Quit", "enabled": False,
                                                                    "kids": [{"name": " Deep "}]}]}}).encode(),
    },
    "modrecord": {
        "installed.json": json.dumps({"mod": {"installed": True, "subFolder": "mymod", "modFolder": "base",
                                              "files": ["mymod/pak0.pak", "../outside.txt", "base/pak0.pak"],
                                              "maps": ["start"]}}).encode(),
        "plain.json": b'{"mod": {"installed": false}}',
    },
    "modarchive": {
        "mod.zip": zipped([("mod.json", '{"mod": {"subFolder": "mymod", "title": "A mod"}}'),
                           ("pak0.pak", "PACK" + "\0" * 8), ("maps/e1m1.bsp", "map bytes"), ("docs/", "")]),
        "climbing.zip": zipped([("../outside.txt", "x")]),
    },
}[kind]
for name, content in seeds.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content)
