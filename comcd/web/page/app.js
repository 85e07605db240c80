"use strict";
// The remote on a phone: keys from /api/keys, a tap POSTs at once, and the
// event stream tells every key sent by anyone and whether the unit is there.
(function () {
  const $ = (id) => document.getElementById(id);
  let mode = "send";
  let available = false;

  function hexLast(reply) {
    const bytes = reply ? reply.split(" ") : [];
    return bytes.length ? bytes[bytes.length - 1] : "";
  }

  function showAvailability(a) {
    available = a.available;
    const el = $("availability");
    el.className = a.available ? "open" : "lost";
    el.textContent = a.available ? "遥控器在线" : "遥控器离线";
    el.title = a.reason || "";
    document.querySelectorAll(".key").forEach((k) => { k.disabled = !a.available; });
    if (!a.available) {
      showOutcome("等待遥控器：" + (a.reason || ""), true);
    } else if ($("outcome").classList.contains("bad")) {
      showOutcome("遥控器已恢复", false);
    }
  }

  function showOutcome(text, bad) {
    const el = $("outcome");
    el.textContent = text;
    el.classList.toggle("bad", !!bad);
  }

  function keyButton(key) {
    return document.querySelector('.block .key[data-key="' + key + '"]');
  }

  function flash(button, ok) {
    if (!button) return;
    button.classList.remove("sent", "failed");
    void button.offsetWidth;
    button.classList.add(ok ? "sent" : "failed");
    setTimeout(() => button.classList.remove("sent", "failed"), 600);
  }

  // A key went out (ours or anyone's): the unit's answer as the panel shows it.
  function showResult(r) {
    if (r.sent) {
      $("reply").textContent = "返回值:" + hexLast(r.reply);
      showOutcome("已发送 " + (r.what || ""), false);
    } else {
      showOutcome("未发送 " + (r.what || "") + "：" + (r.reason || r.error || ""), true);
    }
  }

  async function press(path, button, what) {
    button.classList.add("pressed");
    try {
      const res = await fetch(path, {
        method: "POST", credentials: "same-origin",
        headers: { "Content-Type": "application/json" }, body: "{}",
      });
      if (res.status === 401) { location.reload(); return; }
      const r = await res.json();
      r.what = what;
      showResult(r);
      flash(button, r.sent);
    } catch (e) {
      showOutcome("连接不上 comcd", true);
      flash(button, false);
    } finally {
      button.classList.remove("pressed");
    }
  }

  // A macro answers once it has run: its keys show meanwhile as events.
  async function runMacro(name, button) {
    const el = $("macro-outcome");
    const say = (text, bad) => { el.textContent = text; el.classList.toggle("bad", !!bad); };
    button.classList.add("pressed");
    say("宏 " + name + " 运行中…", false);
    try {
      const res = await fetch("/api/macro/" + encodeURIComponent(name), {
        method: "POST", credentials: "same-origin",
        headers: { "Content-Type": "application/json" }, body: "{}",
      });
      if (res.status === 401) { location.reload(); return; }
      const r = await res.json();
      if (r.done) {
        say("宏 " + name + " 已完成", false);
      } else {
        say("宏 " + name + " 未完成：" + (r.error || res.status), true);
      }
      flash(button, !!r.done);
    } catch (e) {
      say("连接不上 comcd", true);
      flash(button, false);
    } finally {
      button.classList.remove("pressed");
    }
  }

  function setMode(next) {
    mode = next;
    document.body.classList.toggle("learn", mode === "learn");
    document.querySelectorAll("#mode button").forEach((b) => {
      b.setAttribute("aria-checked", String(b.dataset.mode === mode));
    });
  }

  function build(info) {
    $("unit").textContent = info.unit;
    document.title = info.unit;
    for (const k of info.keys) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "key";
      b.dataset.key = k.key;
      b.textContent = k.caption;
      b.title = k.name;
      b.addEventListener("click", () => {
        press("/api/" + mode + "/" + k.key, b, k.caption);
      });
      $("block" + k.block).appendChild(b);
    }
    const macros = info.macros || [];
    $("macros").hidden = macros.length === 0;
    for (const m of macros) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "key macro";
      b.dataset.macro = m.name;
      b.textContent = m.name;
      if (m.error) {
        // Still tappable: the tap says why it does not run.
        b.classList.add("refused");
        b.title = m.error;
        const why = document.createElement("small");
        why.textContent = "不可用";
        b.appendChild(why);
      }
      b.addEventListener("click", () => runMacro(m.name, b));
      $("macros").querySelector(".keys").appendChild(b);
    }
    showAvailability(info);
  }

  function listen() {
    const events = new EventSource("/api/events");
    events.addEventListener("availability", (e) => showAvailability(JSON.parse(e.data)));
    events.addEventListener("key", (e) => {
      const r = JSON.parse(e.data);
      r.what = r.keys.map((k) => k.caption).join(" ");
      showResult(r);
      if (r.keys.length) flash(keyButton(r.keys[0].key), r.sent);
    });
    events.onerror = () => {
      if (events.readyState === EventSource.CLOSED) {
        setTimeout(listen, 3000);
      } else {
        $("availability").className = "waiting";
        $("availability").textContent = "重新连接…";
      }
    };
  }

  document.querySelectorAll("#mode button").forEach((b) => {
    b.addEventListener("click", () => {
      if (b.dataset.mode === mode) return;
      if (b.dataset.mode === "learn") {
        $("confirm-learn").showModal();
      } else {
        setMode("send");
      }
    });
  });
  $("learn-yes").addEventListener("click", () => { $("confirm-learn").close(); setMode("learn"); });
  $("learn-no").addEventListener("click", () => $("confirm-learn").close());

  fetch("/api/keys", { credentials: "same-origin" })
    .then((res) => {
      if (res.status === 401) throw new Error("401");
      return res.json();
    })
    .then((info) => { build(info); listen(); })
    .catch(() => showOutcome("打不开按键表：请用 comcd 日志里的地址重新打开", true));
})();
