// The panel talks to the launch pad through window.external only.
function showPanel() {
  document.getElementById("LaunchWithFlarion").checked = window.external.GetLaunchWithFlarion();
  document.getElementById("KeepOnTop").checked = window.external.GetKeepApplicationOnTop();
  document.getElementById("LastDocument").style.display =
      window.external.GetCountMRUDocs() > 0 ? "" : "none";
  document.getElementById("LastNote").style.display =
      window.external.GetCountMRUNotes() > 0 ? "" : "none";
}
function run(action, index) {
  window.external.Execute(action, index);
  return false;
}
