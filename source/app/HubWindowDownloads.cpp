// HubWindow's downloads: the row action, queuing an install, and the hand-back of each
// finished task. The queue and the installers live in the install module.

#include "HubWindow.h"

namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }
}

void HubWindow::configureDownloads()
{
    // Pool thread: only posts; the window may be gone by the time the post runs.
    downloads.onTaskDone = [safe = weakSelf] (std::shared_ptr<DownloadManager::Task> task, bool ok)
    {
        juce::MessageManager::callAsync ([safe, task, ok]
        {
            if (auto* window = safe.getComponent())
            {
                if (ok)
                    window->onTaskInstalled (task);
                else
                    window->onTaskFailed (task);
            }
        });
    };

    downloadBadge.activity = [this] { return downloads.activity(); };
    taskPop.tasks = [this] { return downloads.snapshot(); };

    downloads.removeLeftoversInBackground (juce::Time::getCurrentTime());
}

std::vector<std::shared_ptr<DownloadManager::Task>> HubWindow::downloadTasks()
{
    return downloads.snapshot();
}

void HubWindow::onRowAction (const CatalogRow& row)
{
    // An install now would race the removal over the same folders; its outcome comes first.
    if (uninstallsRunning.contains (row.id))
        return;

    const auto state = stateOf (row);

    if (state == RowState::notInstalled || state == RowState::upgradable)
        startInstall (row);
}

void HubWindow::startInstall (const CatalogRow& row)
{
    if (row.url.isEmpty())
    {
        noticeText = row.name + utf8 (" 该平台暂无安装包");
        repaint();
        return;
    }

    // One install of a product at a time: the running one owns its bundles until it ends.
    noticeText = row.name + (downloads.enqueue (row, token) != nullptr ? utf8 (" 开始下载…") : utf8 (" 正在安装，请稍候"));
    refreshDownloadViews();
}

void HubWindow::onTaskInstalled (std::shared_ptr<DownloadManager::Task> task)
{
    // The account that asked for the install, even if another has signed in since.
    if (task->isPlugin)
        installReporter.send (task->token, task->id, task->version);

    catalog.setRecordedInstall (task->id, task->version);

    if (task->isPlugin)
        noticeText = task->name + utf8 (" 安装完成 ✓（宿主里扫描即可看到）");
    else if (task->appInstalled)
        noticeText = task->name + utf8 (" 安装完成 ✓（开始菜单/桌面/启动台可打开）");
    else
        noticeText = task->name + utf8 (" 已下载，安装器已启动，按提示安装即可");

    refreshDownloadViews();
}

void HubWindow::onTaskFailed (std::shared_ptr<DownloadManager::Task> task)
{
    // `error` was written before `failed` was stored, and this runs after that.
    noticeText = task->error.isEmpty() ? task->name + utf8 (" 下载失败") : task->name + "  " + task->error;

    downloadBadge.repaint();
    if (taskPop.isVisible())
        taskPop.repaint();
    repaint();
}

void HubWindow::refreshDownloadViews()
{
    itemsPage->repaint();
    detailPanel.update();
    downloadBadge.repaint();
    if (taskPop.isVisible())
        taskPop.repaint();
    repaint();
}
