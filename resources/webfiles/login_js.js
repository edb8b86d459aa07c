// Login: fetch a server token (which also gives this browser a fresh session), then post the
// name, the password and the token. The page must come over HTTPS for the password's sake.
"use strict";

document.getElementById("loginform").addEventListener("submit", async (event) => {
  event.preventDefault();
  const message = document.getElementById("loginmessage");
  message.textContent = "";
  try {
    const tokenAnswer = await (await fetch("/?action=gettoken", { cache: "no-store" })).json();
    const body = new URLSearchParams({
      name: document.getElementById("name").value,
      password: document.getElementById("password").value,
      token: tokenAnswer.servertoken,
    });
    const answer = await (await fetch("/?action=dologin", { method: "POST", body })).json();
    if (answer.status === "1") {
      window.location.href = "/";
    } else if (answer.retryshared === "1") {
      // Many addresses share this wait: its next turn may go to another.
      message.textContent = "Many logins are being tried at the moment, try again in a few seconds.";
    } else if (answer.retryseconds || answer.retryminutes) {
      // The real wait: seconds while it is under a minute, else whole minutes.
      const seconds = Number(answer.retryseconds || 60 * Number(answer.retryminutes));
      const [count, unit] = seconds < 60 ? [seconds, "second"] : [Math.ceil(seconds / 60), "minute"];
      message.textContent = `Too many attempts, try again in ${count} ${unit}${count === 1 ? "" : "s"}.`;
    } else {
      message.textContent = "Wrong name or password.";
    }
  } catch (error) {
    message.textContent = "The server cannot be reached.";
  }
});
