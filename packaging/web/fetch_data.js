// Before the program starts: the data files, fetched from data/ beside the page, become files of
// the program's file system under data/, where the show reads them. A file the host does not
// have is left out, as a missing file is on disk.
var lanternfallDataFiles = ['orvet-lanternfall.mp3', 'qel.png', 'hello.png', 'dates.png', 'bb.png'];

Module['preRun'] = [].concat(Module['preRun'] || [], function fetchDataFiles() {
  FS.mkdirTree('/data');
  lanternfallDataFiles.forEach(function (name) {
    var path = 'data/' + name;
    addRunDependency(path);
    fetch(path)
      .then(function (response) { return response.ok ? response.arrayBuffer() : null; })
      .then(function (bytes) {
        if (bytes !== null) {
          FS.writeFile('/' + path, new Uint8Array(bytes));
        }
      })
      .catch(function () {})
      .finally(function () { removeRunDependency(path); });
  });
});
