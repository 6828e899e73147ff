// Page values go through window.external: GetParam to show them, SetParam and a close to submit.
var fields = ["companyName", "email", "firstName", "lastName", "newPassword", "newPasswordConfirm",
              "password", "passwordConfirm", "planId", "subdomain", "username"];
function showValues() {
  for (var i = 0; i < fields.length; i++) {
    var element = document.getElementById(fields[i]);
    if (element && "value" in element) element.value = window.external.GetParam(fields[i]);
  }
  var remember = document.getElementById("rememberPassword");
  if (remember) remember.checked = window.external.GetParam("rememberPassword") == "true";
  document.getElementById("ButtonClose").onclick = function () { window.close(); };
}
function submitPage(action) {
  for (var i = 0; i < fields.length; i++) {
    var element = document.getElementById(fields[i]);
    if (element && "value" in element) window.external.SetParam(fields[i], element.value);
  }
  var remember = document.getElementById("rememberPassword");
  if (remember) window.external.SetParam("rememberPassword", remember.checked ? "true" : "false");
  window.external.SetParam("submit", action);
  document.getElementById("ButtonClose").click();
  return false;
}
