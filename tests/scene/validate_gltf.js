// Runs the Khronos glTF validator over one .gltf or .glb file and prints its report as JSON.
// Usage: node validate_gltf.js <validator folder> <file>
const fs = require("fs");
const path = require("path");
const validator = require(path.join(process.argv[2], "node_modules", "gltf-validator"));
const file = process.argv[3];
const folder = path.dirname(file);

validator
    .validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 100,
        externalResourceFunction: (uri) =>
            new Promise((resolve, reject) => {
                fs.readFile(path.join(folder, decodeURIComponent(uri)), (error, data) =>
                    error ? reject(error.toString()) : resolve(new Uint8Array(data)));
            }),
    })
    .then((report) => console.log(JSON.stringify(report)))
    .catch((error) => {
        console.log(JSON.stringify({ failure: String(error) }));
    });
