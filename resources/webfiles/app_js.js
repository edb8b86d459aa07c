// The catalogue in the browser: media, then a medium's folders, then a folder's thumbnails,
// then one picture large. Names are set as text, never as markup. What changes something on
// the server (logging off, making a large picture) is posted with the session's token, which
// the media list brings.
"use strict";

let sessionToken = "";
let bigUrl = "";

async function post(target, fields) {
  const body = new URLSearchParams({ ...fields, token: sessionToken });
  return fetch(target, { method: "POST", body, cache: "no-store" });
}

async function action(query) {
  const answer = await fetch("/?" + new URLSearchParams(query), { cache: "no-store" });
  return answer.json();
}

function clear(element) {
  while (element.firstChild) element.removeChild(element.firstChild);
}

function link(text, onClick) {
  const a = document.createElement("a");
  a.textContent = text;
  a.addEventListener("click", onClick);
  return a;
}

async function showMedia() {
  const answer = await action({ action: "getrootfolder" });
  if (answer.status === "0") { window.location.href = "/login.html"; return; }
  sessionToken = answer.sessiontoken || "";
  const folders = document.getElementById("folders");
  clear(folders);
  clear(document.getElementById("thumbnails"));
  document.getElementById("where").textContent = "";
  for (const medium of answer.rootfolder || []) {
    folders.appendChild(link(medium.name, () => showFolders(medium)));
  }
}

async function showFolders(medium) {
  const answer = await action({ action: "gettreefolder", medienid: medium.medienid });
  const folders = document.getElementById("folders");
  clear(folders);
  document.getElementById("where").textContent = medium.name;
  folders.appendChild(link("..", showMedia));
  for (const folder of answer.rootfolder || []) {
    const entry = link(folder.name + " (" + folder.numimages + ")", () => showImages(folder));
    entry.className = "folder";
    entry.style.paddingLeft = (8 * (Number(folder.deep) - Number(answer.mindepth))) + "px";
    folders.appendChild(entry);
  }
}

async function showImages(folder) {
  const answer = await action({ action: "getfoldercontent", folderid: folder.folderid });
  const thumbnails = document.getElementById("thumbnails");
  clear(thumbnails);
  document.getElementById("where").textContent = folder.name;
  for (const image of answer.images || []) {
    const figure = document.createElement("figure");
    const img = document.createElement("img");
    img.className = "thumbnail";
    img.src = "thumb.jpg?filesid=" + encodeURIComponent(image.filesid);
    img.alt = image.name;
    const caption = document.createElement("figcaption");
    caption.textContent = image.name.split("/").pop();
    figure.append(img, caption);
    figure.addEventListener("click", () => showBig(image));
    thumbnails.appendChild(figure);
  }
}

async function showBig(image) {
  const view = document.getElementById("bigview");
  // A picture being made for another request of this browser comes back busy (503): asked
  // again after the wait the server names, a minute at most.
  let answer;
  for (let tries = 0; ; ++tries) {
    answer = await post("big.jpg?action=bigimage&filesid=" + encodeURIComponent(image.filesid),
                        { createimage: "1" });
    if (answer.status !== 503 || tries >= 60) break;
    const seconds = Number(answer.headers.get("Retry-After")) || 1;
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  }
  if (bigUrl) URL.revokeObjectURL(bigUrl);
  bigUrl = URL.createObjectURL(await answer.blob());
  document.getElementById("bigimage").src = bigUrl;
  document.getElementById("bigname").textContent = image.name;
  view.hidden = false;
}

document.getElementById("bigview").addEventListener("click", () => {
  document.getElementById("bigview").hidden = true;
});

document.getElementById("logoff").addEventListener("click", async () => {
  await post("/?action=logoff", {});
  window.location.href = "/login.html";
});

showMedia();
