// Checks Kubernetes manifests offline: every document of each YAML file given is validated
// against the schema of its apiVersion and kind, as kubernetes-models bundles them from the
// Kubernetes API's OpenAPI definitions. Exits 1 naming the first fault.
// Usage: node check_job.mjs FILE...
import { readFileSync } from "node:fs";
import { parseAllDocuments } from "yaml";
import { Job } from "kubernetes-models/batch/v1";

// The kinds the farm's manifests use.
const models = { "batch/v1 Job": Job };

let checked = 0;
for (const path of process.argv.slice(2)) {
    for (const document of parseAllDocuments(readFileSync(path, "utf8"))) {
        if (document.errors.length > 0) {
            console.error(`${path}: ${document.errors[0].message}`);
            process.exit(1);
        }
        const object = document.toJS();
        const Model = models[`${object?.apiVersion} ${object?.kind}`];
        if (!Model) {
            console.error(`${path}: no schema here for ${object?.apiVersion} ${object?.kind}`);
            process.exit(1);
        }
        try {
            new Model(object).validate();
        } catch (error) {
            console.error(`${path}: ${object.kind} ${object.metadata?.name}: ${error.message}`);
            process.exit(1);
        }
        ++checked;
    }
}
if (checked === 0) {
    console.error("no manifest checked");
    process.exit(1);
}
console.log(`${checked} manifest(s) valid`);
